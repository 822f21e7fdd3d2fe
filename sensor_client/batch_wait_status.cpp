#include "sensor_client/batch_wait_status.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVariant>

#include <algorithm>

namespace {

// The width the form gave the label, kept on the label the first time.
const char* const kFormWidth = "statusTextFormWidth";

}  // namespace

// Both windows show these texts: one translation context of their own.
QString BatchWaitStatus::text() const {
    if (state_ == State::Waiting) return QCoreApplication::translate("BatchWaitStatus", "等待批处理…");
    if (state_ != State::Lost) return QString();
    switch (loss_) {
        case BatchLoss::StartRefused:
            return QCoreApplication::translate("BatchWaitStatus", "批处理中断：传感器拒绝开始");
        case BatchLoss::StartLost:
            return QCoreApplication::translate("BatchWaitStatus", "批处理中断：未收到开始信息");
        case BatchLoss::BrokeOff: return QCoreApplication::translate("BatchWaitStatus", "批处理中断：批处理被打断");
        case BatchLoss::LinkRenewed:
            return QCoreApplication::translate("BatchWaitStatus", "批处理中断：数据连接已重建");
        case BatchLoss::None: break;
    }
    return QString();
}

void showStatusText(QLabel* label, const QString& text) {
    if (!label->property(kFormWidth).isValid()) label->setProperty(kFormWidth, label->minimumWidth());
    const int formWidth = label->property(kFormWidth).toInt();
    // The hint is measured at the form's width: a label's hint is never
    // below its minimum width, so a wider text before would stay.
    label->setMinimumWidth(formWidth);
    label->setText(text);
    // The layout may give a label less than its size hint, never less than
    // its minimum width: the hint (text, style sheet padding and indent) is
    // made the minimum where it is wider.
    label->setMinimumWidth(std::max(formWidth, label->sizeHint().width()));
}
