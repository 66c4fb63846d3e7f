// quorlin dialog filters|about|properties [FILE] -o OUT.png: a picture of
// one of the control's dialogs as the Qt backend draws it.
#pragma once

namespace quorlin::cli {

// The arguments after "dialog".
int runDialog(int argc, char** argv);

}  // namespace quorlin::cli
