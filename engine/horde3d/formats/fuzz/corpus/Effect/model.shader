[[PARAMETERS]]
float4 matDiffuseCol <a> = {1.0, 1.0, 1.0, 1.0};
sampler2D albedoMap = sampler_state { Address = Clamp; Filter = Bilinear; MaxAnisotropy = 4; TexUnit = 1; };
samplerCube env;
[[CONTEXTS]]
context AMBIENT { VertexShader = compile VS; PixelShader = compile FS;
#ifdef _F01_Skinning
 ZWriteEnable = false;
#endif
 BlendMode = AddBlended; }
[[VS]]
#include "shaders/utils.glsl"
attribute vec3 vertPos;
void main() {
#ifdef _F01_Skinning
  gl_Position = vec4(vertPos, 1.0);
#endif
}
[[FS]]
void main() { gl_FragColor = vec4(1.0); }
