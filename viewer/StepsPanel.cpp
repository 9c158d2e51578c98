#include "viewer/StepsPanel.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

#include "look/Fonts.h"
#include "viewer/OverlayChart.h"
#include "viewer/Ticks.h"

namespace h8::viewer {
namespace {

using workbench::StepAnalysis;

QString Num(double v, int significant = 4) {
    return QString::fromStdString(NumberText(v, significant));
}
QString Opt(const std::optional<double>& v, double scale = 1, int significant = 4) {
    return v ? Num(*v * scale, significant) : QStringLiteral("-");
}

// The set row's time as it was written.
std::string StepTime(const workbench::StepFigures& f, const workbench::Record& record,
                     bool withDate) {
    if (f.eventIndex < record.events.size() && record.events[f.eventIndex].timeMs == f.timeMs)
        return EventTimeText(record, f.eventIndex, withDate);
    return RecordTimeText(record, static_cast<double>(f.timeMs), withDate);
}

QString StepLabel(const StepAnalysis& s, const workbench::Record& record) {
    const auto& f = s.figures;
    return QStringLiteral("%1  %2 → %3  P %4 I %5 D %6")
        .arg(QString::fromStdString(StepTime(f, record, false)).left(8), Num(f.startValue),
             Num(f.setTemperature), Num(f.pGain), Num(f.iGain), Num(f.dGain));
}

}  // namespace

QStringList StepHeaders() {
    return {QStringLiteral("時刻"),
            QStringLiteral("設定温度 [℃]"),
            QStringLiteral("P"),
            QStringLiteral("I"),
            QStringLiteral("D"),
            QStringLiteral("開始温度 [℃]"),
            QStringLiteral("立上り時間 [s]"),
            QStringLiteral("行過ぎ [%]"),
            QStringLiteral("行過ぎ量 [℃]"),
            QStringLiteral("ピーク時間 [s]"),
            QStringLiteral("整定時間 [s]"),
            QStringLiteral("定常偏差 [℃]"),
            QStringLiteral("IAE [℃·s]"),
            QStringLiteral("長さ [s]")};
}

QStringList StepRowTexts(const StepAnalysis& s, const workbench::Record& record) {
    const auto& f = s.figures;
    return {QString::fromStdString(StepTime(f, record, true)),
            Num(f.setTemperature),
            Num(f.pGain),
            Num(f.iGain),
            Num(f.dGain),
            Num(f.startValue),
            Opt(f.riseTimeS),
            Opt(f.overshootShare, 100, 3),
            Opt(f.overshootDegrees),
            Opt(f.peakTimeS),
            f.settled ? Opt(f.settlingTimeS) : QStringLiteral("整定せず"),
            Opt(f.steadyStateError),
            Num(f.iae),
            Num(f.durationS)};
}

StepsPanel::StepsPanel(QWidget* parent) : QWidget(parent) {
    table_ = new QTableWidget(0, static_cast<int>(StepHeaders().size()), this);
    table_->setObjectName(QStringLiteral("stepTable"));
    table_->setHorizontalHeaderLabels(StepHeaders());
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    overlay_ = new OverlayChart(this);
    auto* share = new QCheckBox(QStringLiteral("ステップの大きさに対する割合で重ねる"), this);
    share->setObjectName(QStringLiteral("overlayShare"));
    connect(share, &QCheckBox::toggled, overlay_, &OverlayChart::SetShare);
    auto* overlayBox = new QWidget(this);
    auto* overlayLayout = new QVBoxLayout(overlayBox);
    overlayLayout->setContentsMargins(0, 0, 0, 0);
    overlayLayout->addWidget(share);
    overlayLayout->addWidget(overlay_, 1);

    auto* modelBox = new QGroupBox(QStringLiteral("モデルと提案"), this);
    model_ = new QLabel(modelBox);
    model_->setObjectName(QStringLiteral("modelText"));
    model_->setTextFormat(Qt::PlainText);
    // The figures in columns.
    model_->setFont(QFont(QString::fromUtf8(look::kGothic), 10));
    model_->setWordWrap(true);
    model_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    model_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tauC_ = new QDoubleSpinBox(modelBox);
    tauC_->setObjectName(QStringLiteral("closedLoopTime"));
    tauC_->setRange(0.1, 100000);
    tauC_->setDecimals(1);
    tauC_->setSuffix(QStringLiteral(" s"));
    auto* tauRow = new QHBoxLayout;
    tauRow->addWidget(new QLabel(QStringLiteral("閉ループ時定数 τc"), modelBox));
    tauRow->addWidget(tauC_);
    auto* modelLayout = new QVBoxLayout(modelBox);
    modelLayout->addLayout(tauRow);
    modelLayout->addWidget(model_, 1);
    modelBox->setMinimumWidth(260);

    auto* lower = new QSplitter(Qt::Horizontal, this);
    lower->addWidget(overlayBox);
    lower->addWidget(modelBox);
    lower->setStretchFactor(0, 3);
    lower->setStretchFactor(1, 1);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(table_);
    split->addWidget(lower);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    connect(table_, &QTableWidget::itemSelectionChanged, this, &StepsPanel::ChoiceChanged);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const auto& f = steps_.at(static_cast<std::size_t>(row)).figures;
        Q_EMIT ShowStep(f.firstFrame, f.endFrame);
    });
    connect(tauC_, &QDoubleSpinBox::valueChanged, this, [this] { ShowModel(); });
    ShowModel();
}

void StepsPanel::SetSteps(const workbench::Record& record, std::vector<StepAnalysis> steps,
                          const workbench::TuningSettings& settings) {
    // The same set rows stay chosen, in the order they were chosen.
    std::vector<std::size_t> chosenEvents;
    for (const std::size_t row : order_) chosenEvents.push_back(steps_[row].figures.eventIndex);
    record_ = &record;
    steps_ = std::move(steps);
    settings_ = settings;
    FillTable();
    std::vector<std::size_t> rows;
    for (const std::size_t event : chosenEvents) {
        for (std::size_t k = 0; k < steps_.size(); ++k) {
            if (steps_[k].figures.eventIndex == event) rows.push_back(k);
        }
    }
    ChooseRows(rows);
    ChoiceChanged();
}

void StepsPanel::FillTable() {
    const QSignalBlocker block(table_);
    table_->setRowCount(static_cast<int>(steps_.size()));
    for (std::size_t r = 0; r < steps_.size(); ++r) {
        const QStringList texts = StepRowTexts(steps_[r], *record_);
        for (int c = 0; c < texts.size(); ++c) {
            auto* item = table_->item(static_cast<int>(r), c);
            if (!item) {
                item = new QTableWidgetItem;
                table_->setItem(static_cast<int>(r), c, item);
            }
            item->setText(texts[c]);
            item->setTextAlignment(c == 0 ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter)
                                          : Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        }
    }
}

std::vector<std::size_t> StepsPanel::ChosenRows() const {
    std::set<std::size_t> rows;
    for (const auto& range : table_->selectedRanges()) {
        for (int r = range.topRow(); r <= range.bottomRow(); ++r)
            rows.insert(static_cast<std::size_t>(r));
    }
    return {rows.begin(), rows.end()};
}

void StepsPanel::ChooseRows(const std::vector<std::size_t>& rows) {
    const QSignalBlocker block(table_);
    table_->clearSelection();
    order_ = rows;
    for (const std::size_t r : rows) {
        if (r >= steps_.size()) continue;
        table_->setRangeSelected(
            QTableWidgetSelectionRange(static_cast<int>(r), 0, static_cast<int>(r),
                                       table_->columnCount() - 1),
            true);
    }
    ChoiceChanged();
}

void StepsPanel::ChoiceChanged() {
    const auto rows = ChosenRows();
    // The rows still chosen keep their order; rows newly chosen come after.
    std::vector<std::size_t> order;
    for (const std::size_t r : order_) {
        if (std::binary_search(rows.begin(), rows.end(), r) &&
            std::find(order.begin(), order.end(), r) == order.end())
            order.push_back(r);
    }
    for (const std::size_t r : rows) {
        if (std::find(order.begin(), order.end(), r) == order.end()) order.push_back(r);
    }
    order_ = std::move(order);
    std::vector<OverlayEntry> entries;
    for (const std::size_t r : rows) {
        entries.push_back({AlignAtStep(*record_, steps_[r].figures, settings_.scales),
                           StepLabel(steps_[r], *record_)});
    }
    overlay_->SetEntries(std::move(entries));
    // The model of the row chosen first.
    const std::optional<std::size_t> row =
        order_.empty() ? std::nullopt : std::optional<std::size_t>(order_.front());
    if (row != modelRow_) {
        modelRow_ = row;
        // A new step starts from SIMC's own choice, or the one set in Mon0.ini.
        const QSignalBlocker block(tauC_);
        if (row && steps_[*row].model) {
            tauC_->setValue(settings_.closedLoopTimeS.value_or(
                workbench::DefaultClosedLoopTimeS(*steps_[*row].model)));
        }
    }
    ShowModel();
}

void StepsPanel::ShowModel() {
    if (!modelRow_ || *modelRow_ >= steps_.size()) {
        tauC_->setEnabled(false);
        model_->setText(steps_.empty()
                            ? QStringLiteral("この記録には設定温度を変えた設定がありません。")
                            : QStringLiteral("表からステップを選んでください。"));
        return;
    }
    const StepAnalysis& s = steps_[*modelRow_];
    if (!s.model) {
        tauC_->setEnabled(false);
        model_->setText(
            QStringLiteral("このステップからはモデルを求められません（フレームが少ないか、値2が変わ"
                           "っていません）。"));
        return;
    }
    const auto& m = *s.model;
    QString text = QStringLiteral(
                       "一次遅れ＋むだ時間モデル\n"
                       "  ゲイン K      %1 ℃/値2\n"
                       "  時定数 T      %2 s\n"
                       "  むだ時間 L    %3 s\n"
                       "  オフセット    %4 ℃\n"
                       "  適合度        %5 %（残差 %6 ℃）\n\n")
                       .arg(Num(m.gain), Num(m.timeConstantS), Num(m.deadTimeS), Num(m.offset),
                            Num(m.fitShare * 100, 3), Num(m.fitRms, 3));
    if (!settings_.controller) {
        tauC_->setEnabled(false);
        text += QStringLiteral(
            "Mon0.ini に [TUNING] の ErrorPerDegree と OutputPerValue2 がないため、"
            "ゲインは提案しません。");
    } else {
        tauC_->setEnabled(true);
        const auto g = workbench::SuggestSimc(m, *settings_.controller, tauC_->value());
        if (!g) {
            text += QStringLiteral("この τc ではゲインを求められません。");
        } else {
            text += QStringLiteral("提案 (%1, τc = %2 s)\n  P  %3\n  I  %4\n  D  %5")
                        .arg(QString::fromStdString(g->rule), Num(g->closedLoopTimeS), Num(g->p, 4),
                             Num(g->i, 4), Num(g->d, 4));
        }
    }
    model_->setText(text);
}

}  // namespace h8::viewer
