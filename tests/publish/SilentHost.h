#pragma once

// A broker's host that drops every packet: a loopback listener whose queue is full, so the system
// answers no further connection and a client's connect waits until it gives up, minutes later.
//
//   SilentHost silent;
//   ... "mqtt://127.0.0.1:" + std::to_string(silent.Port()) ...

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

class SilentHost {
public:
    SilentHost() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* generic = reinterpret_cast<sockaddr*>(&address);
        if (m_listener < 0 || ::bind(m_listener, generic, length) != 0 ||
            ::listen(m_listener, 0) != 0 || ::getsockname(m_listener, generic, &length) != 0) {
            throw std::runtime_error("cannot listen on the loopback");
        }
        m_port = ntohs(address.sin_port);
        // Connections that are never taken fill the queue.
        for (int filler = 0; filler < 4; ++filler) {
            m_fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            ::connect(m_fillers.back(), generic, length);
        }
    }
    ~SilentHost() {
        for (const int fd : m_fillers) {
            ::close(fd);
        }
        ::close(m_listener);
    }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    int Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};
