#pragma once
// What a window's status says about the batch its start button asked for:
// that the window waits for it, or why it will not come. The main window and
// the real-time settings window say it alike, each in a label of its status
// line in place of what that label shows otherwise, until the batch came, the
// operator ended the wait, or the next start; a loss stays until the next
// start.
#include <QString>

#include "sensor_client/requested_batch.h"

class QLabel;

class BatchWaitStatus {
public:
    // From the press of the start button until the batch came or was lost.
    void waiting() { state_ = State::Waiting; }
    bool showsWaiting() const { return state_ == State::Waiting; }
    // The batch came (loss None) or will not come.
    void ended(BatchLoss loss) {
        loss_ = loss;
        state_ = loss == BatchLoss::None ? State::Quiet : State::Lost;
    }
    // Nothing to say (the operator ended the wait, a new connection).
    void clear() { state_ = State::Quiet; }
    // In the current language; empty when there is nothing to say.
    QString text() const;

private:
    enum class State { Quiet, Waiting, Lost };
    State state_ = State::Quiet;
    BatchLoss loss_ = BatchLoss::None;
};

// Shows a status text in a label of the status bar: a text wider than the
// width the form gives the label widens it (the status bar has room to its
// right), and a shorter one gives the form's width back.
void showStatusText(QLabel* label, const QString& text);
