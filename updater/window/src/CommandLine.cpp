/*
 * Joins the arguments into one line and cuts that line into the two versions.
 */
#include "renewick/window/CommandLine.h"

namespace {

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

}  // namespace

QString JoinArguments(const QStringList& arguments)
{
    return arguments.join(u' ');
}

VersionPair SplitVersions(const QString& commandLine)
{
    const qsizetype blank = commandLine.indexOf(u' ');
    if (blank < 0)
        return {};
    // Later blanks stay in the second half: "1 2 3" gives "1" and "2 3".
    return {TrimBlanks(commandLine.left(blank + 1)), TrimBlanks(commandLine.mid(blank))};
}
