#include "app/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/QtOperatorPrompt.h"
#include "chart/AxisLabels.h"
#include "chart/ChartArea.h"
#include "platform/Fonts.h"
#include "platform/Look.h"
#include "platform/Twips.h"
#include "protocol/Messages.h"

namespace h8::app {
namespace {

QRect Twips(int left, int top, int width, int height) {
    using platform::PixelsFromTwips;
    return QRect(PixelsFromTwips(left), PixelsFromTwips(top), PixelsFromTwips(width),
                 PixelsFromTwips(height));
}

QFont Gothic(double points, bool bold = false) {
    QFont f(QString::fromUtf8(platform::kGothic));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

}  // namespace

ClientArea::ClientArea(QWidget* parent)
    : QWidget(parent),
      backing_(MainWindow::kClientWidth, MainWindow::kClientHeight, QImage::Format_RGB32) {
    backing_.fill(platform::kFormBackground);
    setFixedSize(MainWindow::kClientWidth, MainWindow::kClientHeight);
}

void ClientArea::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.drawImage(event->rect().topLeft(), backing_, event->rect());
}

MainWindow::MainWindow(MainWindowEvents& events) : events_(events) {
    setObjectName(QStringLiteral("PID"));
    setWindowTitle(kAppTitle);
    // Fixed border with a minimize button and the close box, no maximize.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto* menu = menuBar()->addMenu(QStringLiteral("設定(&S)"));
    menu->setObjectName(QStringLiteral("mset"));
    commSettingsAction_ = menu->addAction(QStringLiteral("通信条件設定(&C)"));
    commSettingsAction_->setObjectName(QStringLiteral("msetPara(1)"));
    connect(commSettingsAction_, &QAction::triggered, this,
            [this] { events_.OnCommSettingsMenu(); });

    client_ = new ClientArea(this);
    client_->setObjectName(QStringLiteral("PIDClient"));
    client_->setFont(Gothic(14.25));
    QPalette pal = client_->palette();
    pal.setColor(QPalette::Window, platform::kFormBackground);
    client_->setPalette(pal);
    setCentralWidget(client_);

    static const QRect kLabelRects[4] = {Twips(240, 120, 1335, 345), Twips(2400, 120, 375, 345),
                                         Twips(3840, 120, 495, 345), Twips(5400, 120, 495, 345)};
    static const char* const kBoxTexts[4] = {"200", "0.008", "0.00001", "0"};
    static const int kBoxLeft[4] = {120, 1680, 3240, 4800};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(QString::fromUtf8(protocol::kBoxLabels[i]), client_);
        label->setObjectName(QStringLiteral("Label3(%1)").arg(i));
        label->setGeometry(kLabelRects[i]);
        label->setFont(Gothic(14.25, true));
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        paramLabels_[static_cast<std::size_t>(i)] = label;

        auto* box = new QLineEdit(QString::fromUtf8(kBoxTexts[i]), client_);
        box->setObjectName(QStringLiteral("Text2(%1)").arg(i));
        box->setGeometry(Twips(kBoxLeft[i], 480, 1455, 420));
        box->setAlignment(Qt::AlignCenter);
        paramBoxes_[static_cast<std::size_t>(i)] = box;
    }
    paramBoxes_[3]->setEnabled(false);

    setButton_ = new QPushButton(QStringLiteral("設定"), client_);
    setButton_->setObjectName(QStringLiteral("Command1"));
    setButton_->setGeometry(Twips(6480, 480, 975, 435));
    setButton_->setFont(Gothic(12));
    connect(setButton_, &QPushButton::clicked, this, [this] { events_.OnSetClicked(); });

    endButton_ = new QPushButton(QStringLiteral("END"), client_);
    endButton_->setObjectName(QStringLiteral("End"));
    endButton_->setGeometry(Twips(9360, 120, 975, 435));
    endButton_->setFont(Gothic(12));
    connect(endButton_, &QPushButton::clicked, this, [this] { events_.OnEndClicked(); });

    clsButton_ = new QPushButton(QStringLiteral("CLS"), client_);
    clsButton_->setObjectName(QStringLiteral("Command6(7)"));
    clsButton_->setGeometry(Twips(9360, 720, 915, 300));
    clsButton_->setFont(Gothic(9.75));
    connect(clsButton_, &QPushButton::clicked, this, [this] { events_.OnClsClicked(); });

    chart_ = new chart::ChartArea(traces_, client_);
    chart_->setObjectName(QStringLiteral("P1"));
    chart_->move(platform::PixelsFromTwips(720), platform::PixelsFromTwips(1200));
    chart_->setFocusPolicy(Qt::StrongFocus);

    monitorBox_ = new QPlainTextEdit(client_);
    monitorBox_->setObjectName(QStringLiteral("Text1(9)"));
    monitorBox_->setGeometry(Twips(120, 6840, 10185, 420));
    monitorBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    monitorBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    monitorBox_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    monitorBox_->setTabChangesFocus(true);

    for (QPushButton* b : {setButton_, endButton_, clsButton_}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::StrongFocus);
    }

    // The Tab key moves End, P1, Text1(9), CLS, the three enabled boxes, 設定.
    setTabOrder(endButton_, chart_);
    setTabOrder(chart_, monitorBox_);
    setTabOrder(monitorBox_, clsButton_);
    setTabOrder(clsButton_, paramBoxes_[0]);
    setTabOrder(paramBoxes_[0], paramBoxes_[1]);
    setTabOrder(paramBoxes_[1], paramBoxes_[2]);
    setTabOrder(paramBoxes_[2], paramBoxes_[3]);
    setTabOrder(paramBoxes_[3], setButton_);
    setTabOrder(setButton_, endButton_);

    endButton_->setFocus();
    adjustSize();
    setFixedSize(sizeHint());
}

MainWindow::~MainWindow() = default;

void MainWindow::DrawChartFrame() {
    chart_->DrawChartFrame();
    QPainter painter(&client_->Backing());
    painter.setFont(client_->font());
    painter.setPen(client_->palette().color(QPalette::WindowText));
    chart::DrawAxisLabels(painter);
    painter.end();
    client_->update();
}

// In double and then to single, as the file holds it: a position read from a
// damaged file can lie near the ends of the 32-bit range in twips, and 15
// times its pixel would not fit an int.
float MainWindow::LeftTwips() const {
    return static_cast<float>(platform::TwipsFromPixels(frameGeometry().x()));
}

float MainWindow::TopTwips() const {
    return static_cast<float>(platform::TwipsFromPixels(frameGeometry().y()));
}

void MainWindow::MoveToTwips(float left, float top) {
    move(platform::PixelsFromTwips(left), platform::PixelsFromTwips(top));
}

void MainWindow::ShowFrameText(const QString& text) {
    monitorBox_->setPlainText(text);
}

void MainWindow::PlotPoint(std::int32_t value1, std::int32_t value2) {
    traces_.PlotPoint(value1, value2);
    chart_->Redraw();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The close request never refuses; the handler ends the process.
    event->accept();
    events_.OnCloseRequest();
}

}  // namespace h8::app
