#pragma once
// Drives a window's modal exec from a single-shot timer: the script runs once the next modal
// dialog is up, and a dialog the script leaves open is then rejected, so no test ever hangs.

#include <functional>

class QDialog;

void WhenModal(std::function<void(QDialog *)> script);
