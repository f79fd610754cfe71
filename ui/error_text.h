// The text of the program's error box, laid out to stay readable: it reads left to right
// whatever its first letter (a message is an English sentence that may quote a right-to-left
// text), a field's text it quotes is drawn isolated from the sentence, so that no direction
// mark in the field (an unclosed right-to-left override, say) can turn the box's own words
// around, and a long message is broken across lines, anywhere if need be, within a box at most
// two thirds of the screen wide (and no wider than a message box makes itself), scrolling where
// it would be taller than two thirds of the screen (and then opening at its start, the first
// line whole at the top). The text can be selected and copied; a copy
// holds the message as it is, without the marks that isolate the field's text. The box's own
// text(), icon, caption, buttons and modality stay as they are.
#pragma once

class QMessageBox;

// Shows the box's text, as plain text, in place of the box's own label. Call once, after the
// text is set and before the box is shown.
void LayOutErrorText(QMessageBox& box);
