8000  2A 00 40     LD   HL,(4000h)
8003  DD 7E 05     LD   A,(IX+5)
8006  86           ADD  A,(HL)
8007  12           LD   (DE),A
8008  D3 FE        OUT  (0FEh),A
800A  E3           EX   (SP),HL
800B  E9           JP   (HL)
