// The serial link: one set of operations carried out through one of three
// drivers (FOSSIL, DigiBoard, internal UART) chosen at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qb {

enum class LinkDriver { kFossil, kInternal, kDigi };

struct PortTable {
  std::array<std::uint16_t, 4> base{};
  std::array<std::uint8_t, 4> irq{};
};

// Load-time initialisation: internal driver, port 1, 2048-byte buffers.
void InitSerialLayer();

std::string SelectFossil();  // the identification text
std::string SelectDigi();    // the version text
void SelectInternal();
PortTable DefaultPorts();
void SetPorts(const PortTable& ports);
void OpenSessionLink();
void CloseSessionLink();
bool LinkOpenSucceeded();
LinkDriver CurrentLinkDriver();

void LinkOpen(int port);
void LinkSetBaud(std::uint32_t bits_per_second);
void LinkSend(char ch);
char LinkReceive();  // 0 when none
bool LinkCarrier();
bool LinkCharReady();
void LinkFlush();
void LinkClose(int port);

struct LinkInformation {
  int receive_size = 0, receive_free = 0, transmit_size = 0, transmit_free = 0;
  std::string ident;
};
LinkInformation LinkInfo();

// The FOSSIL speed code for a speed (standard or BNU driver); for BNU at
// speeds above 38400, *extended is set (BX = CX = 69DCh).
std::uint8_t FossilSpeedCode(std::uint32_t bits_per_second, bool bnu, bool* extended);

}  // namespace qb
