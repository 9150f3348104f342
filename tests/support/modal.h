#pragma once
// Drives a window with a modal exec: the work runs on the modal dialog as soon as it is shown.
// A dialog that never comes fails the test; one the work leaves open is rejected, so a test
// never blocks.

#include <QDialog>
#include <functional>

void OnModal(std::function<void(QDialog *dialog)> work, int timeoutMs = 5000);
// The same for any modal window (not only dialogs); a window the work leaves open stays open.
void OnModalWidget(std::function<void(QWidget *window)> work, int timeoutMs = 5000);

// The same, under the name the data tools' tests use.
inline void WhenModal(std::function<void(QDialog *)> script) { OnModal(std::move(script)); }
