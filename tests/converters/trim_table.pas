{ Reads the pieces of a trimming run through the const form's table (out.pas), as a Pascal
  program of a game would: for each entry its width, height, X and Y, then its bytes in hex, a
  line each. }
program TrimTable;

{$I out.pas}

const
  Digits: array[0..15] of Char = '0123456789abcdef';

var
  I: Integer;
  K: Longint;
  P: ^Byte;

begin
  for I := 0 to TCount - 1 do
  begin
    Write(TTable[I].Width, ' ', TTable[I].Height, ' ', TTable[I].X, ' ', TTable[I].Y);
    P := TTable[I].Data;
    for K := 1 to Longint(TTable[I].Width) * TTable[I].Height do
    begin
      Write(' ', Digits[P^ shr 4], Digits[P^ and 15]);
      Inc(P);
    end;
    WriteLn;
  end;
end.
