#pragma once
// The colour scheme dialog: twenty named colours or three sliders, a preview, and "Speichern"
// which recolours every window and keeps the colour in the settings ("FormColor").

#include <QDialog>

class QLabel;
class QListWidget;
class QSlider;
class QToolBar;

class TSkin : public QDialog
{
    Q_OBJECT
public:
    explicit TSkin(QWidget *parent = nullptr);

    // Applies the stored colour (default: defaultColour) to every window.
    void Ini(int defaultColour);
    // Shows the dialog modally; true when "Speichern" changed the colour.
    bool Exec();

    // The colour of a row of the list; -1 (no row) is the main window's current colour.
    static int RowColour(int row);

    int ColorOld = 0;
    int ColorNew = 0;
    bool ColorChg = false;

    QListWidget *ListBox1 = nullptr;
    QLabel *pColWahl = nullptr;
    QSlider *trR = nullptr, *trG = nullptr, *trB = nullptr;   // "tr", "tg", "tb"
    QAction *btSave = nullptr;
    QAction *btCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void synchronise();
    void rowClicked();
    void sliderChanged();
    void save();
    void showSliderCaption();
};

extern TSkin *Skin;
