{
    Draws the compiled sprite of HERO.INC over the background of BACK.INC, as a DOS game draws a
    sprite: the pixels of the key (index 0, the black around the logo) are left as they are.
    The files come from the converter's const form, run in testvorn/:
        brakto -f const -o BACK.INC -n Back -r 0,0,319,199 logo.pcx
        brakto -f const -o HERO.INC -n Hero -r 57,50,88,81 --key 0 --sprite compiled logo.pcx
    Turbo Pascal 7 compiles it for DOS, where Screen is the mode-13h screen. Elsewhere (Free
    Pascal on Linux) the screen is a variable, and the program writes its bytes, one a line; a
    test of the toolkit compiles it with fpc and compares them with Pillow's composite.
}
program SpritePas;

{$I BACK.INC}
{$I HERO.INC}

const
  HeroX = 100;  { where the sprite's top-left pixel goes }
  HeroY = 60;

{$IFDEF MSDOS}
var
  Screen: TScreen absolute $A000:0000;
{$ELSE}
var
  Screen: TScreen;
  i: Longint;
{$ENDIF}

begin
{$IFDEF MSDOS}
  asm
    mov ax, $13
    int $10
  end;
{$ENDIF}
  Move(Back, Screen, SizeOf(Screen));
  DrawHero(Screen, HeroY * 320 + HeroX);
{$IFDEF MSDOS}
  ReadLn;
  asm
    mov ax, 3
    int $10
  end;
{$ELSE}
  for i := 0 to 63999 do WriteLn(Screen[i]);
{$ENDIF}
end.
