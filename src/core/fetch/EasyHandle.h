#pragma once

#include <curl/curl.h>

namespace quorvex {

struct TransferJob;

// What curl calls for a job: the worker's functions. The data of each is the job, but for closing a
// socket: a connection outlives its job in curl's cache, so that call goes to the worker.
struct HandleCalls {
    curl_write_callback write;
    curl_write_callback header;
    curl_xferinfo_callback progress;
    curl_sockopt_callback socketOpened;
    curl_prereq_callback connected;
    curl_opensocket_callback openSocket;
    curl_closesocket_callback closeSocket;
    void* worker;
    CURLSH* share;  // what the worker's handles share: TLS sessions and names looked up
};

// Sets the job's easy handle up for its request: the address and the protocols it and its redirects
// may take, the time-outs, the proxy route, TLS as the trust says, the range to ask for, the request's
// own header lines and the calls.
void setUpHandle(TransferJob& job, const HandleCalls& calls, const char* protocols);

}  // namespace quorvex
