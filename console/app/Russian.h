#pragma once
// The console speaks Russian in Qt's own dialogs and buttons too (Print, Page Setup, Yes/No/Cancel)
// and writes dates and numbers the Russian way.
#include <QString>

class QCoreApplication;

// Loads Qt's Russian translations from Qt's translations folder (or `folder`, when given) into the
// application and makes the Russian locale the default. False when the translations could not be
// loaded (the package is missing): the buttons then stay in English, the locale is set all the same.
bool InstallRussian(QCoreApplication& app, const QString& folder = {});
