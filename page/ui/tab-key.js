// Whether a key event is Tab, with or without Shift: the engine names a real Shift+Tab (the
// keyboard's ISO_Left_Tab) no key at all, and gives only its key code.
export const isTabKey = (event) => event.key === 'Tab' || (event.key === 'Unidentified' && event.keyCode === 9);
