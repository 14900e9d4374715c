// A key held down answers one box only. While Return (or Esc) stays down Windows repeats its
// WM_KEYDOWN, each repeat marked as coming from a key that was down already; the dialog manager
// would take every repeat as a new press and answer whatever box or prompt came up next (a stuck
// or synthetic Return once confirmed every later box and the completion prompt, and a module was
// rewritten again and again). A message filter on the window thread drops those repeats inside
// dialogs and message boxes; each keystroke's first press still answers its box.
#pragma once

namespace pellrun::win32 {

// Puts the filter on the calling thread; nothing more when it has one.
void DropHeldKeysInDialogs();

}  // namespace pellrun::win32
