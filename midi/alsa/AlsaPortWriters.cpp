#include "midi/alsa/AlsaPortWriters.h"

#include "midi/MidiPlatform.h"
#include "midi/alsa/AlsaOutputRoom.h"

#include <unistd.h>

namespace
{
/** What the sequencer calls a client; its number if it has gone meanwhile. */
juce::String ClientName (snd_seq_t* handle, int client)
{
    snd_seq_client_info_t* info = nullptr;
    snd_seq_client_info_alloca (&info);

    if (snd_seq_get_any_client_info (handle, client, info) == 0)
        return snd_seq_client_info_get_name (info);

    return "client " + juce::String (client);
}

/** The name of the program (not ours) a thread belongs to; empty for one of ours or one gone. */
juce::String OtherProgramOfThread (int threadId)
{
    if (threadId <= 0)
        return {};

    const auto status = juce::File ("/proc/" + juce::String (threadId) + "/status").loadFileAsString();
    int process = -1;

    for (const auto& line : juce::StringArray::fromLines (status))
        if (line.startsWith ("Tgid:"))
            process = line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();

    if (process <= 0 || process == (int) getpid())
        return {};

    return juce::File ("/proc/" + juce::String (process) + "/comm").loadFileAsString().trim();
}
} // namespace

std::vector<snd_seq_addr_t> AlsaPortWriters::GetWriters (snd_seq_t* handle, snd_seq_addr_t port)
{
    std::vector<snd_seq_addr_t> writers;
    snd_seq_query_subscribe_t* query = nullptr;
    snd_seq_query_subscribe_alloca (&query);
    snd_seq_query_subscribe_set_root (query, &port);
    snd_seq_query_subscribe_set_type (query, SND_SEQ_QUERY_SUBS_WRITE);
    snd_seq_query_subscribe_set_index (query, 0);

    while (snd_seq_query_port_subscribers (handle, query) == 0)
    {
        writers.push_back (*snd_seq_query_subscribe_get_addr (query));
        snd_seq_query_subscribe_set_index (query, snd_seq_query_subscribe_get_index (query) + 1);
    }

    return writers;
}

bool AlsaPortWriters::IsWrittenByOthers (snd_seq_t* handle, snd_seq_addr_t port, snd_seq_addr_t ours)
{
    for (const auto& writer : GetWriters (handle, port))
        if (writer.client != ours.client || writer.port != ours.port)
            return true;

    return false;
}

bool AlsaPortWriters::IsOwnClient (snd_seq_client_info_t* info)
{
    return snd_seq_client_info_get_pid (info) == getpid() && MidiPlatform::GetApplicationName() == snd_seq_client_info_get_name (info);
}

bool AlsaPortWriters::IsOwnClient (snd_seq_t* handle, int client)
{
    snd_seq_client_info_t* info = nullptr;
    snd_seq_client_info_alloca (&info);
    return snd_seq_get_any_client_info (handle, client, info) == 0 && IsOwnClient (info);
}

juce::StringArray AlsaPortWriters::GetOtherWriters (snd_seq_t* handle, int ourClient, snd_seq_addr_t port, int card, int rawDevice, int subdevice)
{
    juce::StringArray names;

    // Our outputs are ports of our client or of clients of their own; our inputs only read.
    for (const auto& writer : GetWriters (handle, port))
        if (writer.client != ourClient && ! IsOwnClient (handle, writer.client))
            names.addIfNotAlreadyThere (ClientName (handle, writer.client));

    // A program can also hold the card's raw MIDI output itself (amidi, or a program that opens
    // hw:C,D,S): the kernel then lets no port connect to it. The kernel's account names the
    // thread that opened it; with a sequencer writer that is the one that connected it.
    if (names.isEmpty())
    {
        const auto outputs = AlsaOutputRoom::ReadAccount (card, rawDevice);
        const auto output = outputs.find (subdevice);

        if (output != outputs.end())
        {
            const auto program = OtherProgramOfThread (output->second.ownerPid);

            if (program.isNotEmpty())
                names.add (program);
        }
    }

    return names;
}
