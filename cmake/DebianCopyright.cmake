# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DLICENSE=... -DTEMPLATE=... -DOUTPUT=... -DMAINTAINER=... -DHOMEPAGE=... -P DebianCopyright.cmake
# Writes the Debian copyright file for the licence in LICENSE. The GPL's
# complete text is not repeated: Debian keeps it in /usr/share/common-licenses,
# and LICENSE must be that very text.
file(READ ${LICENSE} licence)
if(licence MATCHES "^[ ]*GNU GENERAL PUBLIC LICENSE\n[ ]*Version 3, 29 June 2007\n")
  set(LICENSE_NAME GPL-3+)
  set(common /usr/share/common-licenses/GPL-3)
  if(EXISTS ${common})
    file(READ ${common} debian_text)
    if(NOT debian_text STREQUAL licence)
      message(FATAL_ERROR "${LICENSE} differs from ${common}, which the copyright file points to")
    endif()
  endif()
  set(LICENSE_TEXT [[
 This program is free software: you can redistribute it and/or modify
 it under the terms of the GNU General Public License as published by
 the Free Software Foundation, either version 3 of the License, or
 (at your option) any later version.
 .
 This program is distributed in the hope that it will be useful,
 but WITHOUT ANY WARRANTY; without even the implied warranty of
 MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the
 GNU General Public License for more details.
 .
 On Debian systems, the complete text of the GNU General Public License
 version 3 can be found in "/usr/share/common-licenses/GPL-3".]])
else()
  message(FATAL_ERROR "${LICENSE} holds a licence this script does not know; teach it the Debian copyright stanza")
endif()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
