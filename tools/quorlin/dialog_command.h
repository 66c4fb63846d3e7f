// quorlin dialog filters|about|properties|menu [FILE] -o OUT.png: a picture
// of one of the control's dialogs, or of its context menu, as the Qt backend
// draws it.
#pragma once

namespace quorlin::cli {

// The arguments after "dialog".
int runDialog(int argc, char** argv);

}  // namespace quorlin::cli
