#pragma once

#include <QFileDialog>
#include <QString>
#include <memory>

class QCoreApplication;
class QWidget;

namespace h8::viewer {

// The toolkit's own texts (its file dialog, its message boxes' buttons) in
// Japanese like the rest of the window: Qt's qtbase_ja translation from the
// toolkit's translations folder, or from translations/ beside the executable
// (the Windows package).  False when neither holds it; the labels
// MakeFileDialog sets are Japanese either way.
bool InstallToolkitJapanese(QCoreApplication& app);

enum class FileDialogKind { Open, Save };

// A file dialog of the window: the toolkit's own rather than the platform's,
// whose language is the desktop's, with Japanese labels.  A save dialog does
// not ask before replacing a file (AskSavePath asks, in Japanese).
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, FileDialogKind kind,
                                            const QString& title, const QString& filter,
                                            const QString& folder = QString());

// The question asked before a file there is replaced.
QString OverwriteQuestion(const QString& path);

// A path to save to, `suffix` (".png") added when the name has none of it;
// a file already there only after a yes to OverwriteQuestion.  Empty when
// the operator gave none.
QString AskSavePath(QWidget* parent, const QString& title, const QString& filter,
                    const QString& suffix);
// A file to open, or empty.
QString AskOpenPath(QWidget* parent, const QString& title, const QString& folder,
                    const QString& filter);

}  // namespace h8::viewer
