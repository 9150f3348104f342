#pragma once
// The one background colour of all windows. Colours are kept as the settings store them:
// 0x00BBGGRR (red in the low byte), or a system colour marked by the high byte 0xFF with the
// system colour index in the low byte.

#include <QColor>

class QObject;
class QWidget;

constexpr int clBtnFace = int(0xFF00000F);
constexpr int clDefaultForm = 15780518;   // "Himmelblau", #A6CAF0

struct ColourParts
{
    int red = 0, green = 0, blue = 0;
};

// System colours become their current value; other values above 0x2FFFFFF become black.
ColourParts SplitColour(int colour);
QColor ToQColor(int colour);
int RgbColour(int red, int green, int blue);

// Recolours every window below root (root included) and every gradient toolbar; no root means
// every window of the application. Text on the windows stays readable: dark colours get light
// text.
void ApplyColour(int colour, QObject *root = nullptr);
// The colour a window was given last; the system button face for one never coloured.
int WindowColour(const QWidget *window);

// Marks a toolbar as drawn with a gradient; ApplyColour then sets its end and hot-track colour.
void SetGradientToolBar(QWidget *toolBar);
// The end colour and hot-track colour ApplyColour gave a gradient toolbar (colour values).
int GradientEndColour(const QWidget *toolBar);
int HotTrackColour(const QWidget *toolBar);
