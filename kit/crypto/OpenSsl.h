#pragma once

namespace kit::crypto {

// Initialises OpenSSL once, before the first use of it by kit::crypto. OpenSSL registers an
// exit handler of its own then, which frees its locks: the workers' end
// (kit::endWorkersBeforeExitHandlers) is registered right after it, so that it runs first and
// no digest on a worker meets a library already torn down.
void initOpenSsl();

}  // namespace kit::crypto
