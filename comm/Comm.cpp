#include "Comm.h"

// Placeholder so the tree links until the channel is written.
CComm::CComm() = default;
CComm::~CComm() = default;
void CComm::SetPortResolver(const PortResolver&) {}
void CComm::SetParams(std::uint8_t, std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t) {}
void CComm::SetTargetWindow(QObject*) {}
int CComm::CreateEvents() { return 1; }
int CComm::OpenPort() { return 0; }
int CComm::SetupConnection() { return 0; }
int CComm::ReadAvailable(std::uint8_t*, std::uint32_t) { return 1; }
bool CComm::HasData() const { return m_nRxHead != m_nRxTail; }
std::uint8_t CComm::GetByte() { ++m_nRxTail; return 0; }
void CComm::ResetRing() { m_nRxHead = m_nRxTail = 0; }
int CComm::WritePort(const std::uint8_t*, std::uint32_t) { return 0; }
int CComm::Close() { return 1; }
int CComm::ClosePort() { return 1; }
