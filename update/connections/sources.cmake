# Several connections at once: files brought up to date on a small pool of
# threads over non-blocking sockets, the release's texts fetched side by side.
# The progress sum and the retry pause need no Windows header: they are built
# into korvan_core, everywhere, and tested natively.
set(CONNECTIONS_CORE_SOURCES progress_sum.cpp retry_pause.cpp)
list(TRANSFORM CONNECTIONS_CORE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
set(CONNECTIONS_SOURCES concurrent_files.cpp shared_bar.cpp socket_control.cpp)
list(TRANSFORM CONNECTIONS_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
