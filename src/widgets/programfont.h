#pragma once

// The windows are laid out for Tahoma: where the system has none, Wine's free Tahoma is loaded,
// and it becomes the program's default font (11 pixels, as in the windows). Only its regular
// face is loaded: Wine's bold face draws strokes no heavier than the regular one, while a bold
// made from the regular face looks bold. False when no Tahoma is there.
bool installProgramFont();
