#pragma once
// What the working root does after every load, as functions over the tree so that any root can
// run them: the rebuild of everything derived from the tree (lift index, the points' and the
// root's network descriptions, pseudo-lifts, slot colours, the duplicate-address check), and the
// merge of the console's own settings and groups from the local structure file into the
// structure that came from the server. Tree's thread (the GUI thread, or the connect worker
// while the GUI waits: boxes go through the shell).
#include "console/model/Struct.h"

class CRootB;

// Rebuilds the root's lift index and descriptions; every point's description and the root's
// take the environment. False only when the duplicate check showed its box (never with
// UseCloud); the caller goes on either way.
bool RebuildRoot(CRootB& root, CStruct& rootStruct, const StructEnv& env);

// Carries the local root's window and console settings, its points' view settings and group
// changes, and the groups made on this console (IdDB 0) into the root just loaded from the
// server; writes the changed attributes into the root's document. Callers run it only for
// TypProfil 0 or 1. XML failures raise ErrorXML.
void MergeGroupsAfterLoad(CRootB& root, const CRootB& local);
