// Answers the password prompts of protected recordings in the tests.
#pragma once
#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include "DlgPassword.h"

// What fixturegen protects its amber recording with.
inline constexpr char kAmberPassword[] = "amber-2026";

// Answers every password prompt that opens with the next text of a list
// (Cancel once the list is used up), noting the thread each prompt ran on.
class PromptAnswerer : public QObject {
public:
    explicit PromptAnswerer(QStringList answers) : answers_(std::move(answers))
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &PromptAnswerer::Poll);
        timer_.start();
    }
    int prompts = 0;
    bool allOnInterfaceThread = true;

private:
    void Poll()
    {
        auto* prompt = qobject_cast<CDlgPassword*>(QApplication::activeModalWidget());
        if (!prompt || !prompt->isVisible() || prompt == answered_)
            return;
        answered_ = prompt;
        ++prompts;
        allOnInterfaceThread = allOnInterfaceThread && prompt->thread() == qApp->thread();
        if (answers_.isEmpty()) {
            prompt->GetCancelButton()->click();
            return;
        }
        prompt->GetPasswordEdit()->setText(answers_.takeFirst());
        prompt->GetOkButton()->click();
    }
    QStringList answers_;
    QPointer<CDlgPassword> answered_;
    QTimer timer_;
};
