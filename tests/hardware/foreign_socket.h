#pragma once

// A local SOCK_SEQPACKET socket whose peer is a process running as uid
// 65534: a child that drops to it connects, and the accepted socket keeps
// its credentials. -1 unless the test runs as root.
int SocketOfAnotherUser();
