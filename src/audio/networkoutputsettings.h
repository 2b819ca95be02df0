#pragma once

#include <QString>
#include <QVector>
#include <cstdint>

// Where and how a network loudspeaker zone is sent: one multicast group, or a list of unicast
// speakers, as RTP in one of three codecs.
//
// The text form, one line that a zone stores, reads like an address:
//   rtp://239.255.0.1:5004?ttl=1&iface=eth0&codec=pcmu     (a multicast group)
//   rtp://10.0.0.21:5004,10.0.0.22:5004?codec=l16          (unicast speakers)
// Every key is optional: ttl 1, the interface the routing picks, codec pcmu.
struct NetworkEndpoint {
    QString address; // numeric IPv4 or IPv6, as written (without brackets)
    uint16_t port = 0;
    bool operator==(const NetworkEndpoint &o) const
    {
        return address == o.address && port == o.port;
    }
};

struct NetworkOutputSettings {
    enum class Codec { Pcmu, L16, Opus };

    // Either exactly one multicast group or one or more unicast speakers.
    QVector<NetworkEndpoint> destinations;
    int ttl = 1;           // multicast hops; 1 keeps the stream in the local network
    QString interfaceName; // empty: the interface the routing table picks
    Codec codec = Codec::Pcmu;

    bool isMulticast() const;
    // Milliseconds of sound in one packet: 20, except L16, whose 20 ms (1764 bytes at 44.1 kHz)
    // would not fit in one Ethernet frame and is sent as 10 ms packets.
    int packetMs() const;
    // The RTP payload type the speakers see: 0 for PCMU, 11 for L16 mono 44.1 kHz, 96 for Opus.
    int payloadType() const;
    // The RTP clock rate: 8000, 44100 or 48000.
    int clockRate() const;

    QString toText() const;
    // Parses the text form; false with a message for the user (Chinese) naming the value at
    // fault. Checks the form only; see checkInterface() for what depends on this machine.
    static bool fromText(const QString &text, NetworkOutputSettings *out, QString *error);

    // Empty when the named interface exists and is up (or none is named); otherwise the reason,
    // for the user.
    QString checkInterface() const;

    static QString codecName(Codec codec);
    // "host:port" pieces, comma separated; false with a message for the user.
    static bool parseDestinations(const QString &text, QVector<NetworkEndpoint> *out,
                                  QString *error);
};
