#pragma once

#include <QString>
#include <QStringList>

// The two versions the updater is started with: "1.0.0043.0 1.0.0047.0".
struct VersionPair {
    QString current;
    QString available;
};

// The program's arguments (without the program name) as one command line,
// joined with blanks, the way the engine's single command line reads.
QString JoinArguments(const QStringList& arguments);

// Splits at the first blank: the current version before it, the available one
// after it, each trimmed of blanks. Without a blank both are empty.
VersionPair SplitVersions(const QString& commandLine);
