{ Shows testvorn/LOGO.PAS in the colours of testvorn/LOGOPAL.PAS in mode 13h, as a DOS program
  does: the data stand behind each procedure's entry code. Turbo Pascal and Borland Pascal compile
  it as it is (tpc show_asm.pas beside the two files). Free Pascal on Linux knows no Mem and no
  Port, so there the program writes the palette's and the picture's bytes, one a line, as it would
  copy them to the colour table and the screen; a test of the toolkit compares them with the
  picture. }
program ShowAsm;

{$IFDEF FPC}{$mode tp}{$asmmode intel}{$ENDIF}

{$I LOGO.PAS}
{$I LOGOPAL.PAS}

const
  LogoWidth = 206;   { the X size and Y size of LOGO.PAS's header comment }
  LogoHeight = 54;
  { The bytes of the procedure's entry code ahead of its data: 3 with Turbo Pascal and Borland
    Pascal, 4 with Free Pascal on x86-64 (55 48 89 E5). }
{$IFDEF CPUX86_64}
  EntryCode = 4;
{$ELSE}
  EntryCode = 3;
{$ENDIF}

type
  Bytes = array[0..65519] of Byte;

var
  Picture, Colours: ^Bytes;
  Row, I: Integer;

begin
{$IFDEF FPC}
  Picture := Pointer(PtrUInt(@Logo) + EntryCode);
  Colours := Pointer(PtrUInt(@LogoPalette) + EntryCode);
{$ELSE}
  Picture := Ptr(Seg(Logo), Ofs(Logo) + EntryCode);
  Colours := Ptr(Seg(LogoPalette), Ofs(LogoPalette) + EntryCode);
{$ENDIF}
{$IFDEF MSDOS}
  asm
    mov ax, 13h
    int 10h
  end;
  Port[$3C8] := 0;
  for I := 0 to 767 do Port[$3C9] := Colours^[I];
  { The picture at the screen's top left corner, row by row. }
  for Row := 0 to LogoHeight - 1 do
    Move(Picture^[Row * LogoWidth], Mem[$A000:Row * 320], LogoWidth);
  ReadLn;
  asm
    mov ax, 3
    int 10h
  end;
{$ELSE}
  for I := 0 to 767 do WriteLn(Colours^[I]);
  for Row := 0 to LogoHeight - 1 do
    for I := 0 to LogoWidth - 1 do WriteLn(Picture^[Row * LogoWidth + I]);
{$ENDIF}
end.
