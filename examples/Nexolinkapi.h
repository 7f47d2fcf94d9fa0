// The exported functions of Nexolink, looked up by name in the library loaded at run time.
//
// A host needs only some of the families: the simulator uses DS_ and SC_, the live client CC_. Each
// family is usable when every one of its names was found; Missing() lists the names that were not.
#pragma once

#include "Dynlib.h"
#include "nexolink.h"

#include <string>
#include <vector>

class TNexolinkApi {
public:
    // Loads the library from `path`, or by its platform name when `path` is empty. False with Error()
    // set when the library cannot be loaded; a library that lacks some names still loads.
    bool Load(const std::string& path = "");

    bool HasServer() const { return server_; }
    bool HasClient() const { return client_; }
    bool HasSaver() const { return saver_; }
    const std::vector<std::string>& Missing() const { return missing_; }
    const std::string& Error() const { return library_.Error(); }

    decltype(&::SC_CreateConnector) SC_CreateConnector = nullptr;
    decltype(&::SC_OpenConnector) SC_OpenConnector = nullptr;
    decltype(&::SC_SendDataWithBlocking) SC_SendDataWithBlocking = nullptr;
    decltype(&::SC_SendDataWithoutBlocking) SC_SendDataWithoutBlocking = nullptr;
    decltype(&::SC_SynchronizeR) SC_SynchronizeR = nullptr;
    decltype(&::SC_CloseConnector) SC_CloseConnector = nullptr;
    decltype(&::SC_ClientStart) SC_ClientStart = nullptr;
    decltype(&::SC_ClientStop) SC_ClientStop = nullptr;
    decltype(&::SC_ClientClose) SC_ClientClose = nullptr;
    decltype(&::SC_GetClientCount) SC_GetClientCount = nullptr;
    decltype(&::SC_GetActiveClientCount) SC_GetActiveClientCount = nullptr;

    decltype(&::CC_CreateConnector) CC_CreateConnector = nullptr;
    decltype(&::CC_OpenConnector) CC_OpenConnector = nullptr;
    decltype(&::CC_SendRequest) CC_SendRequest = nullptr;
    decltype(&::CC_Synchronize) CC_Synchronize = nullptr;
    decltype(&::CC_CloseConnector) CC_CloseConnector = nullptr;

    decltype(&::DS_CreateDSaver) DS_CreateDSaver = nullptr;
    decltype(&::DS_CreateChannel) DS_CreateChannel = nullptr;
    decltype(&::DS_StartZapis) DS_StartZapis = nullptr;
    decltype(&::DS_SaveToFile) DS_SaveToFile = nullptr;
    decltype(&::DS_PriostZapis) DS_PriostZapis = nullptr;
    decltype(&::DS_ProdolZapis) DS_ProdolZapis = nullptr;
    decltype(&::DS_StopZapis) DS_StopZapis = nullptr;
    decltype(&::DS_UstSobOperator) DS_UstSobOperator = nullptr;
    decltype(&::DS_Close) DS_Close = nullptr;

    // Optional: runs what SC_SynchronizeR and CC_Synchronize queued for the main thread.
    decltype(&::NX_CheckSynchronize) NX_CheckSynchronize = nullptr;

private:
    template <typename Function> bool Bind(Function& function, const char* name);

    TDynLib library_;
    std::vector<std::string> missing_;
    bool server_ = false;
    bool client_ = false;
    bool saver_ = false;
};
