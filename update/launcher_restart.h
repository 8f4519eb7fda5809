// Starting the launcher's program again once this launcher has ended: after
// it replaced its own program, the new one goes on with the update.
#pragma once

// Set for the launcher that a restart starts, holding the id of the process
// that started it, so that it doesn't replace itself again in the same start
// by the player.
extern const char LauncherRestartedVariable[];

// Asks for the restart of the program at its full path (the new one, at the
// listed name's place); a path of MAX_PATH bytes or more asks for nothing.
// Called before the worker closes the window.
void RequestLauncherRestart(const char* program);

// Starts the program asked for with this process's command line from the
// same folder, when a restart was asked for, with LauncherRestartedVariable
// set. Returns 0 when none was asked for or the start succeeded, 1 when
// the start failed.
int RestartLauncherIfRequested();
