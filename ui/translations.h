#pragma once

namespace keyloom {

// Shows the texts Keyloom adds to the window, and Qt's own dialogs and buttons,
// in Traditional Chinese, the window's language. False when a catalogue is
// missing (the English source texts then show).
bool InstallTranslations();

} // namespace keyloom
