// The interval button: sets the refresh period through the interval dialog.
#include "tform1.h"

void TForm1::Button3Click(QObject* /*Sender*/) {}
