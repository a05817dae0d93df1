// The plug-in's settings file (vis_Quavertix.ini beside the DLL, section
// [Quavertix]), read at every start of a module:
//   BeatLock=1   dance to the beats the plug-in's own tracker finds in the
//                spectrum (0, the default: the tempo estimate alone)
//   Accent=0.5   how strongly the motion eases into each beat, 0 .. 1
//                (clamped), with the beat lock on
// A missing file or key leaves the setting as it is; a value that is not one
// of these gives the default (BeatLock 0, Accent 0.5). Nothing is reported:
// a plug-in's settings never stop it from starting.
#pragma once

namespace qx {

void applySettingsFile();

// The settings from the two values as read (null: the key is missing).
void applySettings(const char* beatLock, const char* accent);

}  // namespace qx
