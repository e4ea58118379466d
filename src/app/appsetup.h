#pragma once

class QApplication;

namespace talvent
{

// The application as the program starts it: its name (and no display name, which the window
// system would append to every title: "Log — Talvent"), the main window alone ending it, and
// the program's font.
void setUpApplication(QApplication &app);

} // namespace talvent
