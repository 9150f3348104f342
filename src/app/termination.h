#pragma once

class QWidget;

// On SIGTERM, SIGINT or SIGHUP (logout, kill, Ctrl+C in a terminal) the window is closed as if
// the user had closed it, so pending work and the window position are saved.
void CloseOnTermination(QWidget *window);
