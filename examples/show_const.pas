{ Shows LOGO.INC in the colours of LOGOPAL.INC in mode 13h, as a DOS program does. The two files
  come from the converters' const form, run in testvorn/:
    brakto -f const -o LOGO.INC -n Logo -r 57,50,262,103 logo.pcx
    trimbel -f const -o LOGOPAL.INC -n LogoPalette logo.pcx
  Every Pascal compiler takes typed constants, on every target: nothing depends on entry code.
  Turbo Pascal and Borland Pascal compile it as it is. Free Pascal on Linux knows no Mem and no
  Port, so there the program writes the palette's and the picture's bytes, one a line, as it would
  copy them to the colour table and the screen; a test of the toolkit compares them with the
  picture. }
program ShowConst;

{$I LOGO.INC}
{$I LOGOPAL.INC}

var
  Row, I: Integer;

begin
{$IFDEF MSDOS}
  asm
    mov ax, 13h
    int 10h
  end;
  Port[$3C8] := 0;
  for I := 0 to 767 do Port[$3C9] := LogoPalette[I];
  { The picture at the screen's top left corner, row by row. }
  for Row := 0 to LogoHeight - 1 do
    Move(Logo[Row * LogoWidth], Mem[$A000:Row * 320], LogoWidth);
  ReadLn;
  asm
    mov ax, 3
    int 10h
  end;
{$ELSE}
  for I := 0 to 767 do WriteLn(LogoPalette[I]);
  for Row := 0 to LogoHeight - 1 do
    for I := 0 to LogoWidth - 1 do WriteLn(Logo[Row * LogoWidth + I]);
{$ENDIF}
end.
