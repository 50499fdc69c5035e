# cmake -DZIP=<archive> -DDIR=<folder> -P unpack.cmake: unpacks the archive into a new,
# empty folder.
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
file(ARCHIVE_EXTRACT INPUT "${ZIP}" DESTINATION "${DIR}")
