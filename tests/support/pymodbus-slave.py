#!/usr/bin/python3
# A Modbus RTU slave made of pymodbus, an implementation independent of
# qx-host and qx-sim, on a pseudo-terminal: station 1 with every holding
# register and coil, all 0 at the start. It prints the pseudo-terminal's
# name first, then a line for each write request it served:
#   16 ADDRESS WORD WORD ...   (function, decimal address, words in hex)
# and ends when its standard input closes.
import os
import select
import sys
import tty

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.factory import ServerDecoder
from pymodbus.framer.rtu_framer import ModbusRtuFramer

WRITES = (5, 6, 15, 16)


def main():
    master, slave = os.openpty()
    tty.setraw(slave)
    store = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, [0] * 0x10000),
                               co=ModbusSequentialDataBlock(0, [False] * 0x10000), zero_mode=True)
    context = ModbusServerContext(slaves={1: store}, single=False)
    framer = ModbusRtuFramer(ServerDecoder(), client=None)

    def serve(request):
        response = request.execute(context[request.unit_id])
        response.unit_id = request.unit_id
        if request.function_code in WRITES:
            values = getattr(request, 'values', None)
            if values is None:
                values = [getattr(request, 'value', 0)]
            words = ' '.join('%04X' % (int(v) & 0xFFFF) for v in values)
            print('%d %d %s' % (request.function_code, request.address, words), flush=True)
        os.write(master, framer.buildPacket(response))

    print(os.ttyname(slave), flush=True)
    while True:
        ready, _, _ = select.select([master, sys.stdin], [], [])
        if sys.stdin in ready and not sys.stdin.readline():
            return
        if master in ready:
            framer.processIncomingPacket(os.read(master, 512), serve, unit=[1], single=False)


if __name__ == '__main__':
    main()
