# Run by cpack before it builds the package: the libraries the product loads on first use
# (CPACK_MIVO_REQUIRED_LIBRARIES, CPACK_MIVO_RECOMMENDED_LIBRARIES) named by the Debian packages
# that hold them on this machine, in one question to dpkg. The linked libraries come from
# dpkg-shlibdeps.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

set(mivo_patterns "")
foreach(soname IN LISTS CPACK_MIVO_REQUIRED_LIBRARIES CPACK_MIVO_RECOMMENDED_LIBRARIES)
    list(APPEND mivo_patterns "*/${soname}")
endforeach()
execute_process(COMMAND dpkg-query -S ${mivo_patterns} OUTPUT_VARIABLE mivo_owners ERROR_QUIET)
string(REPLACE "\n" ";" mivo_owners "${mivo_owners}")

# "package:arch: /path/soname" lines; a library dpkg does not know is left out with a note.
function(mivo_packages_for out)
    set(packages "")
    foreach(soname IN LISTS ARGN)
        set(found "")
        foreach(line IN LISTS mivo_owners)
            if(line MATCHES "/${soname}$")
                string(REGEX MATCH "^[^:,]+" found "${line}")
                break()
            endif()
        endforeach()
        if(found)
            list(APPEND packages ${found})
        else()
            message(STATUS "Package: no installed Debian package holds ${soname}; left out of the dependencies")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES packages)
    set(${out} ${packages} PARENT_SCOPE)
endfunction()

mivo_packages_for(mivo_required ${CPACK_MIVO_REQUIRED_LIBRARIES})
mivo_packages_for(mivo_recommended ${CPACK_MIVO_RECOMMENDED_LIBRARIES})
list(APPEND mivo_recommended ${CPACK_MIVO_RECOMMENDED_PACKAGES})
list(JOIN mivo_required ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
list(JOIN mivo_recommended ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
