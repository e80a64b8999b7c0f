#pragma once
// What the screenshot programs share: the output folder, saving a picture,
// letting the window settle, and the command line
// "<program> <output folder> [point size]".
#include <QPixmap>
#include <QString>

#include <functional>

class CMainDialog;

// Saves the picture as <output folder>/<name>.png; a failure is printed.
void SavePicture(const QPixmap& picture, const QString& strName);

// A few turns of the event loop, so that layouts and paints are done.
void Settle();

// As a click on the view bar shows a view.
void ShowViewFromBar(CMainDialog& window, int nView);

// The window with a popup (a menu, a message box) drawn where it opened
// over it.
QPixmap PictureOver(QWidget& window, QWidget& popup);

// The program's main: reads the command line, makes the application (with
// the font at the point size, if given) and the folder, runs render, and
// reports where the pictures went. 2 for a wrong command line.
int RunScreenshotProgram(int argc, char** argv, const char* szProgram, const std::function<void()>& render);
