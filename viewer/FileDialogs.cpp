#include "viewer/FileDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace h8::viewer {

bool InstallToolkitJapanese(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    const QString name = QStringLiteral("qtbase_ja");
    for (const QString& folder :
         {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
          QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))}) {
        if (translator->load(name, folder)) return QCoreApplication::installTranslator(translator);
    }
    delete translator;
    return false;
}

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, FileDialogKind kind,
                                            const QString& title, const QString& filter,
                                            const QString& folder) {
    auto dialog = std::make_unique<QFileDialog>(parent, title, folder, filter);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    const bool save = kind == FileDialogKind::Save;
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("場所:"));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("ファイル名:"));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("ファイルの種類:"));
    dialog->setLabelText(QFileDialog::Accept,
                         save ? QStringLiteral("保存") : QStringLiteral("開く"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("キャンセル"));
    return dialog;
}

QString OverwriteQuestion(const QString& path) {
    return QStringLiteral("「%1」はすでにあります。置き換えますか？")
        .arg(QFileInfo(path).fileName());
}

QString AskSavePath(QWidget* parent, const QString& title, const QString& filter,
                    const QString& suffix) {
    const auto dialog = MakeFileDialog(parent, FileDialogKind::Save, title, filter);
    for (;;) {
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
        QString path = dialog->selectedFiles().front();
        if (!path.endsWith(suffix, Qt::CaseInsensitive)) path += suffix;
        if (!QFileInfo::exists(path)) return path;
        QMessageBox box(QMessageBox::Question, title, OverwriteQuestion(path),
                        QMessageBox::Yes | QMessageBox::No, parent);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("置き換える"));
        box.button(QMessageBox::No)->setText(QStringLiteral("いいえ"));
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() == QMessageBox::Yes) return path;
    }
}

QString AskOpenPath(QWidget* parent, const QString& title, const QString& folder,
                    const QString& filter) {
    const auto dialog = MakeFileDialog(parent, FileDialogKind::Open, title, filter, folder);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
    return dialog->selectedFiles().front();
}

}  // namespace h8::viewer
