#pragma once

#include <QMainWindow>

// The program's main window.
class TMeriloMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMeriloMain(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_shown = false;
};

extern TMeriloMain *MeriloMain;
