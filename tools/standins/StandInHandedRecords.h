#pragma once

#include <map>
#include <string>

/**
    What the clients of a stand-in handed to the outputs of each name, as handed: one Handed (the
    stand-in's own account of a call) per name, kept across the outputs' opens and closes, for the
    tests and the captures.

    Not thread-safe: the stand-in keeps it under its own lock.
*/
template <typename Handed>
class StandInHandedRecords
{
public:
    /** What the outputs of that name were handed; nothing for a name never handed anything. */
    Handed Get (const std::string& name) const
    {
        const auto found = mRecords.find (name);
        return found != mRecords.end() ? found->second : Handed();
    }

    /** The record of that name, to add a call to. */
    Handed& Of (const std::string& name) { return mRecords[name]; }

    void Clear() { mRecords.clear(); }

private:
    std::map<std::string, Handed> mRecords;
};
