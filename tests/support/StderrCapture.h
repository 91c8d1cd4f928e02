/*
 * Points descriptor 2 at an unnamed temporary file and keeps a duplicate of the old one, so both
 * stdio output and direct writes to the descriptor land in the file. Reading the text or
 * destroying the object puts the old descriptor back, so capturing ends at the first read.
 */
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

// Everything written to stderr (fd 2) while it lives.
class StderrCapture {
public:
    StderrCapture() : m_file(std::tmpfile()), m_saved(::dup(2)) {
        // Text buffered before the switch must go to the old stderr, not into the file.
        std::fflush(stderr);
        ::dup2(::fileno(m_file), 2);
    }
    ~StderrCapture() {
        Restore();
        std::fclose(m_file);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string Text() {
        Restore();
        std::string text;
        std::rewind(m_file);
        char buffer[512];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) {
            text.append(buffer, n);
        }
        return text;
    }

private:
    void Restore() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            // Marks the restore as done, so the destructor after Text does not close the
            // descriptor twice.
            m_saved = -1;
        }
    }

    std::FILE* m_file;
    int m_saved;
};
