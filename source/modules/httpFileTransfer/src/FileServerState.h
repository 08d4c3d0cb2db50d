#pragma once

// The private state of FileServer, shared by its source files.

#include "FileServer.h"
#include "FileServerPeers.h"
#include "FileServerRules.h"
#include "HttpServer.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct FileServer::State
{
    nlhttp::Server server;
    std::atomic<int> port{-1};
    std::string rootDir;
    int version = 1;
    std::atomic<bool> closing{false};
    std::atomic<bool> started{false};

    // Accounts, token and the one session, under one lock.
    std::mutex authMutex;
    std::multimap<std::string, std::string> users;
    std::string token;
    bool sessionActive = false;
    fileserver::LoginGuard loginGuard;

    // Files being written now (relative paths): one writer per file. A new
    // upload's file has no name until it is placed; its descriptor is kept
    // here (else -1) so that "/1/fileinfo" sees it meanwhile.
    std::mutex writersMutex;
    std::map<std::string, int> writers;

    std::vector<fileserver::Ipv4Subnet> subnets;

    WriteCallback writeCallback;
    ProgressCallback progressCallback;
    HeartbeatCallback heartbeatCallback;

    explicit State(const nlhttp::ServerSettings& settings);

    std::string routePath(const std::string& path) const { return "/" + std::to_string(version) + path; }

    // The routes of file data (FileServerUpload.cpp).
    void upload(const nlhttp::Request& request, nlhttp::Response& response, const nlhttp::ContentReader& reader);
    void uploadProgress(const nlhttp::Request& request, nlhttp::Response& response);
    void fileInfo(const nlhttp::Request& request, nlhttp::Response& response);
    // Removes what the staging folder holds (files of uploads that never
    // completed) and the folder itself; only while no upload runs.
    void dropStagingFiles();
};
