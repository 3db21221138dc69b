// Another program connected to write to a device's port, as a desktop's MIDI bridge connects
// itself, for the real-kernel test of the program a user runs. Sends nothing.
//
//   qv2-seq-writer CLIENT-NAME PORT-NAME
//
// Makes a sequencer client of that name with one port, connects it to write to the port of that
// name, says "ready", and stays until standard input ends.

#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fputs ("usage: qv2-seq-writer CLIENT-NAME PORT-NAME\n", stderr);
        return 2;
    }

    snd_seq_t* seq = nullptr;

    if (snd_seq_open (&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
    {
        std::fputs ("qv2-seq-writer: no sequencer\n", stderr);
        return 1;
    }

    snd_seq_set_client_name (seq, argv[1]);
    const auto port = snd_seq_create_simple_port (seq, "out", SND_SEQ_PORT_CAP_READ, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);

    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* info = nullptr;
    snd_seq_client_info_alloca (&client);
    snd_seq_port_info_alloca (&info);
    snd_seq_client_info_set_client (client, -1);
    bool connected = false;

    while (! connected && snd_seq_query_next_client (seq, client) >= 0)
    {
        snd_seq_port_info_set_client (info, snd_seq_client_info_get_client (client));
        snd_seq_port_info_set_port (info, -1);

        while (! connected && snd_seq_query_next_port (seq, info) >= 0)
            if (std::strcmp (snd_seq_port_info_get_name (info), argv[2]) == 0)
                connected = snd_seq_connect_to (seq, port, snd_seq_port_info_get_client (info), snd_seq_port_info_get_port (info)) >= 0;
    }

    if (! connected)
    {
        std::fprintf (stderr, "qv2-seq-writer: cannot connect to %s\n", argv[2]);
        return 1;
    }

    std::puts ("ready");
    std::fflush (stdout);

    for (char byte = 0; read (STDIN_FILENO, &byte, 1) > 0;)
    {
    }

    snd_seq_close (seq);
    return 0;
}
